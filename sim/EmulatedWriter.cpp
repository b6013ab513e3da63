/*
 * Emulates one writer: host writes are parsed as protocol requests and their replies are queued,
 * and hostRead hands replies out once their ready time has passed. All state is guarded by mutex_.
 * Public methods lock it, and the protocol helpers run with it already held from hostWrite. A
 * stream state (Idle, ConfigRead, NameList, ConfigWrite) tracks multi-packet exchanges through
 * streamText_, streamNames_, streamItem_ and streamOffset_; sendError and failing status overrides
 * return it to Idle. WriterFaults settings change reply sizes, delays, silence, statuses,
 * self-unplugging and the stored config text.
 */
#include "EmulatedWriter.h"

#include <algorithm>
#include <cstring>

namespace {

using Bytes = EmulatedWriter::Bytes;
using Clock = EmulatedWriter::Clock;

constexpr std::size_t kPacketSize = kesto::REPLY_SIZE;
constexpr std::uint8_t kFillerByte = 0xEE;

// `from + d` without overflowing: the far end of time stands for "never".
Clock::time_point later(Clock::time_point from, std::chrono::milliseconds d)
{
    // room is how far from can advance before the clock's maximum. A d at least that large yields
    // max, so a timeout of milliseconds::max gives a deadline hostRead never reaches.
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - from);
    if (d >= room)
        return Clock::time_point::max();
    return from + d;
}

std::chrono::milliseconds sumDelays(std::chrono::milliseconds a, std::chrono::milliseconds b)
{
    const auto max = std::chrono::milliseconds::max();
    // Saturates instead of overflowing: a replyDelay of milliseconds::max plus 100 ms gives max.
    return a > max - b ? max : a + b;
}

Bytes statusReply(std::uint8_t echo, std::uint8_t status, std::uint32_t value)
{
    // The reply has kStatusReplySize bytes, all zero except the echo, the status and the
    // little-endian value.
    Bytes reply(kesto::kStatusReplySize);
    reply[kesto::kReplyCommandOffset] = echo;
    reply[kesto::kReplyStatusOffset] = status;
    kesto::writeLe32(reply.data() + kesto::kReplyValueOffset, value);
    return reply;
}

Bytes packetOf(const std::string& text, std::size_t offset)
{
    // offset must be at most text.size(). For a text 2.5 packets long, offsets 0, kPacketSize and
    // 2*kPacketSize give a full, a full and a half packet.
    const std::size_t n = std::min(kPacketSize, text.size() - offset);
    return Bytes(text.begin() + std::ptrdiff_t(offset), text.begin() + std::ptrdiff_t(offset + n));
}

template <typename Map, typename Key>
const StatusFault* faultFor(const Map& map, const Key& key)
{
    // Returns null when no override is set for the key.
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

EmulatedWriter::EmulatedWriter()
    : EmulatedWriter(kDefaultIdentification)
{
}

EmulatedWriter::EmulatedWriter(std::string identification)
    : identification_(std::move(identification))
{
}

// ---------------------------------------------------------------- set-up

void EmulatedWriter::setIdentification(std::string text)
{
    std::lock_guard lock(mutex_);
    identification_ = std::move(text);
}

std::string EmulatedWriter::identification() const
{
    std::lock_guard lock(mutex_);
    return identification_;
}

void EmulatedWriter::setFirmwareVersion(std::string text)
{
    std::lock_guard lock(mutex_);
    firmwareVersion_ = std::move(text);
}

std::string EmulatedWriter::firmwareVersion() const
{
    std::lock_guard lock(mutex_);
    return firmwareVersion_;
}

void EmulatedWriter::setProgramAddress(std::uint32_t address)
{
    std::lock_guard lock(mutex_);
    programAddress_ = address;
}

std::uint32_t EmulatedWriter::programAddress() const
{
    std::lock_guard lock(mutex_);
    return programAddress_;
}

void EmulatedWriter::setContactMode(ContactMode mode)
{
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

ContactMode EmulatedWriter::contactMode() const
{
    std::lock_guard lock(mutex_);
    return mode_;
}

void EmulatedWriter::setInitDuration(std::chrono::milliseconds duration)
{
    std::lock_guard lock(mutex_);
    // Negative durations are stored as zero.
    initDuration_ = std::max(duration, std::chrono::milliseconds(0));
}

std::chrono::milliseconds EmulatedWriter::initDuration() const
{
    std::lock_guard lock(mutex_);
    return initDuration_;
}

void EmulatedWriter::setFaults(WriterFaults faults)
{
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
}

WriterFaults EmulatedWriter::faults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

void EmulatedWriter::setLocation(std::string location)
{
    std::lock_guard lock(mutex_);
    location_ = std::move(location);
}

std::string EmulatedWriter::location() const
{
    std::lock_guard lock(mutex_);
    return location_;
}

// ---------------------------------------------------------------- file system

std::vector<std::pair<std::string, std::string>>::iterator EmulatedWriter::findFile(const std::string& name)
{
    // Called with mutex_ held. Returns the first match; setFile never adds a second entry with the
    // same name.
    return std::find_if(files_.begin(), files_.end(), [&](const auto& f) { return f.first == name; });
}

void EmulatedWriter::setFile(const std::string& name, std::string content)
{
    std::lock_guard lock(mutex_);
    const auto it = findFile(name);
    // Replacing a file keeps its position and a new file goes to the end, so files_ stays in
    // creation order, which is also the name-list order.
    if (it != files_.end())
        it->second = std::move(content);
    else
        files_.emplace_back(name, std::move(content));
}

bool EmulatedWriter::removeFile(const std::string& name)
{
    std::lock_guard lock(mutex_);
    const auto it = findFile(name);
    if (it == files_.end())
        return false;
    files_.erase(it);
    return true;
}

std::optional<std::string> EmulatedWriter::file(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(files_.begin(), files_.end(), [&](const auto& f) { return f.first == name; });
    if (it == files_.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> EmulatedWriter::fileNames() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(files_.size());
    for (const auto& f : files_)
        names.push_back(f.first);
    return names;
}

void EmulatedWriter::clearFiles()
{
    std::lock_guard lock(mutex_);
    files_.clear();
}

// ---------------------------------------------------------------- wire log

std::vector<Bytes> EmulatedWriter::requests() const
{
    std::lock_guard lock(mutex_);
    return requestLog_;
}

std::vector<Bytes> EmulatedWriter::replies() const
{
    std::lock_guard lock(mutex_);
    return replyLog_;
}

void EmulatedWriter::keepLatest(std::vector<Bytes>& log)
{
    // Dropped in halves, so that a push costs the same on average.
    if (log.size() >= 2 * kWireLogKept)
        log.erase(log.begin(), log.begin() + std::ptrdiff_t(log.size() - kWireLogKept));
}

void EmulatedWriter::clearWireLog()
{
    std::lock_guard lock(mutex_);
    requestLog_.clear();
    replyLog_.clear();
}

// ---------------------------------------------------------------- bus

void EmulatedWriter::goUnplugged()
{
    // Called with mutex_ held. The notify wakes readers in hostRead, which then see plugged_ false
    // and fail with kErrorNoDevice.
    plugged_ = false;
    resetSession();
    replyReady_.notify_all();
}

void EmulatedWriter::unplug()
{
    std::lock_guard lock(mutex_);
    goUnplugged();
}

void EmulatedWriter::plugIn()
{
    std::lock_guard lock(mutex_);
    plugged_ = true;
    resetSession();
}

bool EmulatedWriter::plugged() const
{
    std::lock_guard lock(mutex_);
    return plugged_;
}

void EmulatedWriter::releaseHeldReplies()
{
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // Replies held by initDuration_ or replyDelay become ready at once; their order in the queue
    // is unchanged.
    for (auto& reply : pending_)
        reply.readyAt = std::min(reply.readyAt, now);
    replyReady_.notify_all();
}

void EmulatedWriter::resetSession()
{
    // Drops queued replies and any stream, but keeps files, faults and the wire log.
    pending_.clear();
    endStream();
}

void EmulatedWriter::endStream()
{
    stream_ = Stream::Idle;
    streamText_.clear();
    streamNames_.clear();
    streamItem_ = 0;
    streamOffset_ = 0;
}

// ---------------------------------------------------------------- host side

bool EmulatedWriter::hostOpen()
{
    std::lock_guard lock(mutex_);
    // A successful open resets the session, so replies left over from an earlier host session are
    // gone.
    if (!plugged_ || faults_.refuseOpen)
        return false;
    resetSession();
    return true;
}

int EmulatedWriter::hostWrite(const std::uint8_t* data, int length, const char** error)
{
    const char* ignored = nullptr;
    // why refers to the caller's pointer or to a local, so the rest of the method can set it
    // without a null check.
    const char*& why = error ? *error : ignored;
    why = nullptr;
    // A null buffer or a length of zero or less returns 0 with no error.
    if (!data || length <= 0)
        return 0;
    std::lock_guard lock(mutex_);
    if (!plugged_ || faults_.rejectWrites) {
        // An unplugged writer reports kErrorNoDevice even when rejectWrites is also set.
        why = plugged_ ? kErrorWriteRejected : kErrorNoDevice;
        return 0;
    }
    Bytes request(data, data + length);
    // Each request is logged before it is handled, including requests that produce no reply.
    keepLatest(requestLog_);
    requestLog_.push_back(request);
    handleRequest(request);
    return length;
}

int EmulatedWriter::hostRead(std::uint8_t* buffer, int capacity, std::chrono::milliseconds timeout,
                             const char** error)
{
    const char* ignored = nullptr;
    const char*& why = error ? *error : ignored;
    why = nullptr;
    if (!buffer || capacity <= 0)
        return 0;
    std::unique_lock lock(mutex_);
    // The deadline is computed once, so waking up never extends it. A negative timeout counts as
    // zero: the queue is checked once, then the read times out.
    const auto deadline = later(Clock::now(), std::max(timeout, std::chrono::milliseconds(0)));
    for (;;) {
        if (!plugged_) {
            why = kErrorNoDevice;
            return 0;
        }
        const auto now = Clock::now();
        // Only the front reply is considered, so a later reply with an earlier ready time waits
        // behind it.
        if (!pending_.empty() && pending_.front().readyAt <= now) {
            Bytes reply = std::move(pending_.front().bytes);
            pending_.pop_front();
            // Counts down once per reply taken. With a count of 3, the third reply unplugs the
            // writer, yet that reply has already been moved out and is still returned;
            // EmulatedDevice then notices the unplug.
            if (faults_.unplugAfterReplies && --*faults_.unplugAfterReplies <= 0) {
                faults_.unplugAfterReplies.reset();
                goUnplugged();
            }
            // Works the same way for silence: after the count runs out, send discards all later
            // replies, but replies already queued are still handed out.
            if (faults_.silentAfterReplies && --*faults_.silentAfterReplies <= 0) {
                faults_.silentAfterReplies.reset();
                faults_.noAnswer = true;
            }
            // A packet larger than the buffer is a babble error on USB: the
            // transfer fails and the packet is gone.
            if (reply.size() > std::size_t(capacity)) {
                why = kErrorOverflow;
                return 0;
            }
            if (!reply.empty())
                std::memcpy(buffer, reply.data(), reply.size());
            return int(reply.size());
        }
        if (now >= deadline) {
            why = kErrorTimeout;
            return 0;
        }
        // Sleeps until the deadline or the front reply's ready time, whichever comes first. send,
        // goUnplugged and releaseHeldReplies wake it earlier, and the loop rechecks after any
        // wake-up.
        const auto wakeAt = pending_.empty() ? deadline : std::min(deadline, pending_.front().readyAt);
        replyReady_.wait_until(lock, wakeAt);
    }
}

// ---------------------------------------------------------------- protocol

void EmulatedWriter::send(Bytes reply, std::chrono::milliseconds extraDelay)
{
    // Padding runs before truncation, so oversizedReply 100 with shortReply 10 yields 10 bytes.
    if (faults_.oversizedReply && reply.size() < *faults_.oversizedReply)
        reply.resize(*faults_.oversizedReply, kFillerByte);
    if (faults_.shortReply && reply.size() > *faults_.shortReply)
        reply.resize(*faults_.shortReply);
    // With noAnswer the reply is neither logged nor queued, but any stream change the caller makes
    // still happens.
    if (faults_.noAnswer)
        return;
    keepLatest(replyLog_);
    replyLog_.push_back(reply);
    // The ready time adds replyDelay and extraDelay, saturating both in the sum and in the time
    // point.
    const auto readyAt = later(Clock::now(), sumDelays(faults_.replyDelay, extraDelay));
    pending_.push_back({std::move(reply), readyAt});
    replyReady_.notify_all();
}

bool EmulatedWriter::sendStatus(std::uint8_t echo, std::uint8_t status, std::uint32_t value, const StatusFault* fault)
{
    // With an override, its status and value are sent instead. The method returns true only when
    // that status equals the expected one. For example, expected RS_OK with an override of
    // RS_FAILED sends RS_FAILED, ends the stream and returns false, so the caller starts no
    // stream.
    if (!fault) {
        send(statusReply(echo, status, value));
        return true;
    }
    send(statusReply(echo, fault->status, fault->value));
    if (fault->status == status)
        return true;
    endStream();
    return false;
}

void EmulatedWriter::sendError(std::uint8_t echo)
{
    // Whatever the writer was streaming is abandoned.
    endStream();
    // The error reply echoes the command with RS_ERROR and a value of 0.
    send(statusReply(echo, RS_ERROR, 0));
}

void EmulatedWriter::handleRequest(const Bytes& request)
{
    const std::uint8_t command = request[0];
    // The mode is checked before the stream state. Any other request in a download mode goes to
    // sendError, which also ends a stream in progress.
    if (mode_ != ContactMode::Normal) {
        // The download-mode firmware knows who it is, and nothing else.
        if (command == CMD_DEVICE_INFO)
            send(deviceInfoReply());
        else if (command == CMD_FIRMWARE_VERSION)
            send(firmwareVersionReply());
        else
            sendError(command);
        return;
    }

    // In both read streams, NEXT must be a single byte; a longer NEXT gets an error that ends the
    // stream.
    const bool oneByteNext = request.size() == 1 && command == CMD_NEXT;
    switch (stream_) {
    case Stream::Idle:
        handleIdle(request);
        return;
    case Stream::ConfigRead:
        if (oneByteNext)
            handleConfigReadNext();
        else
            sendError(command);
        return;
    case Stream::NameList:
        if (oneByteNext)
            handleNameListNext();
        else
            sendError(command);
        return;
    case Stream::ConfigWrite:
        // In a config write, NEXT with a payload carries a line and a lone END finishes; anything
        // else aborts the write.
        if (command == CMD_NEXT && request.size() > 1)
            handleConfigLine(request);
        else if (command == CMD_END && request.size() == 1)
            handleConfigEnd();
        else
            sendError(command);
        return;
    }
}

void EmulatedWriter::handleIdle(const Bytes& request)
{
    // Top-level requests are judged by their first byte alone.
    switch (request[0]) {
    case CMD_DEVICE_INFO:
        send(deviceInfoReply());
        return;
    case CMD_FIRMWARE_VERSION:
        send(firmwareVersionReply());
        return;
    case CMD_FS_INITIAL:
        startInitialization();
        return;
    case CMD_CONFIG_READ:
        startConfigRead();
        return;
    case CMD_FILE_NAME_LIST:
        startNameList();
        return;
    case CMD_CONFIG_WRITE:
        startConfigWrite();
        return;
    default:
        // CMD_NEXT and CMD_END outside a stream, and unknown commands.
        sendError(request[0]);
        return;
    }
}

Bytes EmulatedWriter::deviceInfoReply() const
{
    if (faults_.deviceInfoError)
        return statusReply(1, RS_ERROR, 0);
    // The identification is cut to kPacketSize bytes, and the terminating zero is added only when
    // there is room. A text of exactly kPacketSize characters therefore has none.
    Bytes reply(identification_.begin(), identification_.begin()
            + std::ptrdiff_t(std::min(identification_.size(), kPacketSize)));
    if (reply.size() < kPacketSize)
        reply.push_back(0);
    return reply;
}

Bytes EmulatedWriter::firmwareVersionReply() const
{
    if (faults_.firmwareVersionError)
        return statusReply(CMD_FIRMWARE_VERSION, RS_ERROR, *faults_.firmwareVersionError);
    // The download modes report fixed version texts; normal mode reports firmwareVersion_.
    const std::string text = mode_ == ContactMode::JtagDown ? kJtagDownVersion
        : mode_ == ContactMode::IspDown                     ? kIspDownVersion
                                                            : firmwareVersion_;
    // The reply starts with kVersionTextOffset zero bytes holding the little-endian program
    // address, then the text and a zero. It is truncated to a packet, which can drop the zero.
    Bytes reply(kesto::kVersionTextOffset);
    kesto::writeLe32(reply.data() + kesto::kVersionAddressOffset, programAddress_);
    reply.insert(reply.end(), text.begin(), text.end());
    reply.push_back(0);
    if (reply.size() > kPacketSize)
        reply.resize(kPacketSize);
    return reply;
}

void EmulatedWriter::startInitialization()
{
    const StatusFault* fault = faultFor(faults_.commandStatus, std::uint8_t(CMD_FS_INITIAL));
    // An override with status RS_OK still formats; any other status keeps the files.
    const bool formats = !fault || fault->status == RS_OK;
    if (formats)
        files_.clear();
    // The status reply exists only once the format has ended.
    const Bytes reply = fault ? statusReply(CMD_FS_INITIAL, fault->status, fault->value)
                              : statusReply(CMD_FS_INITIAL, RS_OK, 0);
    send(reply, initDuration_);
}

void EmulatedWriter::startConfigRead()
{
    const auto it = findFile(kConfigFileName);
    if (it == files_.end()) {
        // A missing config gets RS_FAILED, or the override's status. No stream starts either way.
        sendStatus(CMD_CONFIG_READ, RS_FAILED, 0, faultFor(faults_.commandStatus, std::uint8_t(CMD_CONFIG_READ)));
        return;
    }
    const std::string text = it->second;
    // announcedConfigLength can announce a length different from the text that is actually
    // streamed.
    const std::uint32_t announced = faults_.announcedConfigLength.value_or(std::uint32_t(text.size()));
    if (!sendStatus(CMD_CONFIG_READ, RS_OK, announced, faultFor(faults_.commandStatus, std::uint8_t(CMD_CONFIG_READ))))
        return;
    stream_ = Stream::ConfigRead;
    streamText_ = text;
    streamItem_ = 0;
    streamOffset_ = 0;
}

void EmulatedWriter::handleConfigReadNext()
{
    // streamItem_ counts NEXT requests, so configErrorPacket 0 makes the first NEXT fail and end
    // the stream.
    const std::size_t packet = streamItem_++;
    if (faults_.configErrorPacket && std::size_t(*faults_.configErrorPacket) == packet) {
        endStream();
        send(statusReply(CMD_CONFIG_READ, RS_FAILED, 0));
        return;
    }
    if (streamOffset_ < streamText_.size()) {
        Bytes data = packetOf(streamText_, streamOffset_);
        streamOffset_ += data.size();
        // The stream ends with the last data packet. A further NEXT then reaches handleIdle and
        // gets an error. With endlessConfigFiller set, the stream stays open and every further
        // NEXT gets a packet of 'F' bytes.
        if (streamOffset_ == streamText_.size() && !faults_.endlessConfigFiller)
            endStream();
        send(std::move(data));
        return;
    }
    if (faults_.endlessConfigFiller) {
        send(Bytes(kPacketSize, 'F'));
        return;
    }
    // Only an empty text gets here: there was nothing to hand out.
    sendError(CMD_NEXT);
}

void EmulatedWriter::startNameList()
{
    const StatusFault* fault = faultFor(faults_.commandStatus, std::uint8_t(CMD_FILE_NAME_LIST));
    // With no files, only an RS_END status is sent and no stream starts.
    if (files_.empty()) {
        sendStatus(CMD_FILE_NAME_LIST, RS_END, 0, fault);
        return;
    }
    // The status announces the first name's length. The names are copied, so files changing during
    // the listing do not alter it.
    if (!sendStatus(CMD_FILE_NAME_LIST, RS_MORE, std::uint32_t(files_.front().first.size()), fault))
        return;
    stream_ = Stream::NameList;
    streamNames_.clear();
    for (const auto& f : files_)
        streamNames_.push_back(f.first);
    streamItem_ = 0;
    streamOffset_ = 0;
}

void EmulatedWriter::handleNameListNext()
{
    // Each name is sent as data packets, then one NEXT gets a status. For names of 5 and 3 bytes,
    // with packets of at least 5: start gives MORE 5, then NEXT gives 5 bytes, NEXT gives MORE 3,
    // NEXT gives 3 bytes, NEXT gives END. An empty name goes straight to its status.
    const std::string& name = streamNames_[streamItem_];
    if (streamOffset_ < name.size()) {
        Bytes data = packetOf(name, streamOffset_);
        streamOffset_ += data.size();
        send(std::move(data));
        return;
    }
    // Overrides are keyed by the index of the name just finished. A failing override ends the
    // stream through sendStatus.
    const StatusFault* fault = faultFor(faults_.nameListStatus, int(streamItem_));
    ++streamItem_;
    streamOffset_ = 0;
    if (streamItem_ < streamNames_.size()) {
        sendStatus(CMD_NEXT, RS_MORE, std::uint32_t(streamNames_[streamItem_].size()), fault);
        return;
    }
    endStream();
    sendStatus(CMD_NEXT, RS_END, 0, fault);
}

void EmulatedWriter::startConfigWrite()
{
    if (!sendStatus(CMD_CONFIG_WRITE, RS_OK, 0, faultFor(faults_.commandStatus, std::uint8_t(CMD_CONFIG_WRITE))))
        return;
    stream_ = Stream::ConfigWrite;
    // streamItem_ now counts accepted lines, which configLineStatus is keyed by.
    streamText_.clear();
    streamItem_ = 0;
}

void EmulatedWriter::handleConfigLine(const Bytes& request)
{
    // Only the low byte of the length must match: a computed length of 300 is carried as 44. The
    // packet must also end in CR LF.
    const std::size_t total = request.size();
    // The line's length comes from the transfer; the length byte only has to
    // agree with it modulo 256, so long lines still arrive whole.
    const bool wellFormed = total >= kesto::kLinePacketOverhead
        && request[1] == std::uint8_t((total - kesto::kLinePacketOverhead + 2) % 256)
        && request[total - 2] == 0x0D && request[total - 1] == 0x0A;
    if (!wellFormed) {
        sendError(CMD_NEXT);
        return;
    }
    // Malformed lines take no index, so indexes count only well-formed lines.
    const int line = int(streamItem_++);
    if (!sendStatus(CMD_NEXT, RS_OK, 0, faultFor(faults_.configLineStatus, line)))
        return;
    // The line is stored from byte 2 on, CR LF included. A line whose status override fails is not
    // appended, and the stream has already ended.
    streamText_.append(request.begin() + 2, request.end());
}

void EmulatedWriter::handleConfigEnd()
{
    // The text is moved out before endStream clears streamText_.
    std::string text = std::move(streamText_);
    endStream();
    // A failing END override leaves the stored config unchanged.
    if (!sendStatus(CMD_END, RS_OK, 0, faultFor(faults_.commandStatus, std::uint8_t(CMD_END))))
        return;
    if (faults_.corruptStoredByte && *faults_.corruptStoredByte < text.size())
        text[*faults_.corruptStoredByte] = char(~std::uint8_t(text[*faults_.corruptStoredByte]));
    if (faults_.dropLastStoredLine && !text.empty()) {
        // The text ends in CR LF; the last line starts after the one before.
        const std::size_t previous = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string::npos;
        text.erase(previous == std::string::npos ? 0 : previous + 1);
    }
    const auto it = findFile(kConfigFileName);
    // A new text shorter than the old one gets the old text's remainder: an old config of 10 bytes
    // and a new one of 6 become the new 6 bytes plus the old bytes 6 to 9.
    if (faults_.keepStaleTail && it != files_.end() && it->second.size() > text.size())
        text += it->second.substr(text.size());
    // The config is replaced in place, or appended as a new file when none existed.
    if (it != files_.end())
        it->second = text;
    else
        files_.emplace_back(kConfigFileName, text);
}
