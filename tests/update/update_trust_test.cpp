// Which descriptions the update check and the updater act on: signed with a
// trusted key, keeping the rules of a description, from an https address (or
// the loopback), redirected only within it. Every case runs through both the
// configurator's check and the updater's job, in process, against the local
// server; a refused one replaces nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostInfo>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "updater_rig.h"

namespace {

const QByteArray kOldData = "old data";
const QByteArray kNewData = "new data";
// Version 1 locally against version 2 in kGood makes the check report "Version Up[ 2 ]" for
// data.bin.
const QByteArray kLocalDescription = "<update><file name='data.bin' version='1'/></update>";
const std::string kNoInfo = "update info can't find!";

// The default digest is that of kNewData, so a download of the served file matches its entry.
QByteArray entry(const QByteArray& name, const QByteArray& sha = sha256Hex(kNewData))
{
    return "<file name='" + name + "' version='2' sha256='" + sha + "'/>";
}

QByteArray description(const QByteArray& entries)
{
    return "<update>" + entries + "</update>";
}

const QByteArray kGood = description(entry("data.bin"));

class TrustRig : public UpdaterRig {
protected:
    // Each test starts with the old data.bin, the local description, and the new data.bin on the
    // server.
    TrustRig()
    {
        writeFile(QStringLiteral("data.bin"), kOldData);
        writeFile(QStringLiteral("update.xml"), kLocalDescription);
        server.setFile(QStringLiteral("data.bin"), kNewData);
    }

    UpdaterJob::Options jobOptions()
    {
        UpdaterJob::Options options = UpdaterRig::jobOptions();
        // Short time-outs keep a fetch that is refused or never answered within the tests' waits.
        options.descriptionTimeoutMs = 3000;
        options.transferTimeoutMs = 3000;
        return options;
    }

    using UpdaterRig::runJob;
    JobEnd runJob() { return runJob(jobOptions()); }

    // A PEM key file in the keys folder, with `mode`.
    void putKey(const QString& name, const QByteArray& publicPem, mode_t mode = 0644)
    {
        // The folder is set to 0755 so that only the key file's own mode differs between cases.
        QDir().mkpath(keysFolder);
        ::chmod(QFile::encodeName(keysFolder).constData(), 0755);
        QFile f(keysFolder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(publicPem);
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(f.fileName()).constData(), mode), 0);
    }

    void setBaseUrl(const QByteArray& url)
    {
        // Replaces the settings file so that the check and the job fetch from the given address.
        writeFile(QString::fromLatin1(kSettingsFileName), "[Update]\r\nBaseUrl=" + url + "\r\n");
    }
};

// Declared ahead because each RefusalCase's set-up function takes the fixture.
class Refusals;

// One refused case: a label, how the server and keys folder are set up, and what the configurator
// and the updater each report.
struct RefusalCase {
    const char* what;
    std::function<void(Refusals&)> serve;
    UpgradeOutcome outcome;
    std::string boxText;    // what the configurator's box says
    QString updaterMessage; // the updater's report begins so
};

class Refusals : public TrustRig, public testing::WithParamInterface<RefusalCase> {
public:
    // Gives the protected rig to the table's set-up functions.
    LocalHttpServer& http() { return server; }
    // These wrappers exist because the table's set-up functions lie outside the fixture and cannot
    // reach its protected members.
    void putKeyFile(const QString& name, const QByteArray& pem, mode_t mode) { putKey(name, pem, mode); }
    void baseUrl(const QByteArray& url) { setBaseUrl(url); }
    QString keys() const { return keysFolder; }
};

TEST_P(Refusals, NothingIsOfferedAndNothingReplaced)
{
    const RefusalCase& c = GetParam();
    // The set-up runs before the snapshot, so the key files it writes count as part of "before".
    c.serve(*this);
    const QStringList before = filesBelow(top.path());

    EXPECT_EQ(runCheck(), c.outcome) << c.what;
    ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
    EXPECT_FALSE(boxes.shown[0].question);
    EXPECT_EQ(boxes.shown[0].text, c.boxText) << c.what;
    // A NoInfo box is shown under another caption, which these rows do not fix.
    if (c.outcome != UpgradeOutcome::NoInfo) {
        EXPECT_EQ(boxes.shown[0].caption, "< Program Update Check >");
    }
    EXPECT_TRUE(starts.empty());

    // The updater's job runs on the same setup and must refuse on its own, not only because the
    // configurator did.
    const JobEnd end = runJob();
    EXPECT_FALSE(end.ok) << c.what;
    EXPECT_TRUE(end.message.startsWith(c.updaterMessage)) << c.what << ": " << end.message.toStdString();
    EXPECT_EQ(readFile(QStringLiteral("data.bin")), kOldData);
    EXPECT_EQ(readFile(QStringLiteral("update.xml")), kLocalDescription);
    EXPECT_EQ(filesBelow(top.path()), before) << c.what;
    // The file to be replaced is never even requested.
    EXPECT_FALSE(server.requests().contains(QStringLiteral("/download/VREN_Kesto/data.bin"))) << c.what;
}

RefusalCase notSigned(const char* what, std::function<void(Refusals&)> serve)
{
    // For an unsigned description, the box text and the start of the updater's message are the
    // same text.
    return {what, std::move(serve), UpgradeOutcome::NotSigned, kNotSignedText, QString::fromLatin1(kNotSignedText)};
}

RefusalCase refused(const char* what, const QByteArray& entries, const char* name, const char* why)
{
    const QByteArray xml = description(entries);
    // A refusal names the entry and the reason in one sentence, which both the configurator and
    // the updater must report.
    const QString line = QStringLiteral("The update description is refused: [ %1 ] %2.").arg(QLatin1String(name), QLatin1String(why));
    return {what, [xml](Refusals& rig) { rig.http().setDescription(xml); },
            UpgradeOutcome::Refused, line.toStdString(), line};
}

const char* const kReserved = "is a file the program keeps for itself";

INSTANTIATE_TEST_SUITE_P(Table, Refusals, testing::Values(
    notSigned("no signature", [](Refusals& r) { r.http().setDescription(kGood, {}); }),
    notSigned("signed by a key nobody trusts", [](Refusals& r) {
        r.http().setDescription(kGood, testsigning::signWith(testsigning::makeKeyPair().privatePem, kGood));
    }),
    notSigned("the signature of other bytes", [](Refusals& r) {
        // The signature is valid, but for kGood with one more byte.
        r.http().setDescription(kGood, testsigning::signDescription(kGood + ' '));
    }),
    notSigned("a signature cut short", [](Refusals& r) {
        // 63 of the 64 bytes of a correct signature.
        r.http().setDescription(kGood, testsigning::signDescription(kGood).left(63));
    }),
    notSigned("signed by a key in the folder that its group may write", [](Refusals& r) {
        const testsigning::KeyPair plant = testsigning::makeKeyPair();
        // A key file its group may write (0664) is not trusted, though its key signed the
        // description.
        r.putKeyFile(QStringLiteral("plant.pem"), plant.publicPem, 0664);
        r.http().setDescription(kGood, testsigning::signWith(plant.privatePem, kGood));
    }),
    notSigned("signed by a key the folder only links to", [](Refusals& r) {
        Refusals& rig = r;
        const testsigning::KeyPair plant = testsigning::makeKeyPair();
        rig.putKeyFile(QStringLiteral("real.key"), plant.publicPem, 0644);
        // The key lies in real.key, and plant.pem is only a link to it. The row expects neither
        // the link nor real.key to make the key trusted.
        QFile::link(rig.keys() + QStringLiteral("/real.key"), rig.keys() + QStringLiteral("/plant.pem"));
        rig.http().setDescription(kGood, testsigning::signWith(plant.privatePem, kGood));
    }),
    refused("a name listed twice with different hashes", entry("data.bin") + entry("data.bin", QByteArray(64, 'b')),
            "data.bin", "is listed twice"),
    refused("a name listed twice in another case", entry("data.bin") + entry("DATA.bin"), "DATA.bin", "is listed twice"),
    refused("an entry without sha256", "<file name='data.bin' version='2'/>", "data.bin", "has no sha256"),
    refused("a sha256 that is not one", entry("data.bin", "xyz"), "data.bin", "has a sha256 that is not a SHA-256 digest"),
    refused("the settings file", entry("data.bin") + entry("config-vren_kesto_configurator.INI"),
            "config-vren_kesto_configurator.INI", kReserved),
    refused("the updater", entry("autoupdator"), "autoupdator", kReserved),
    refused("the updater's lock", entry(".AutoUpdator.LOCK"), ".AutoUpdator.LOCK", kReserved),
    refused("the description", entry("Update.xml"), "Update.xml", kReserved),
    refused("the signature", entry("update.xml.SIG"), "update.xml.SIG", kReserved),
    RefusalCase{"http to a name other than localhost, though it is this computer",
                [](Refusals& r) {
                    // Plain http to this computer's own host name is refused: the rows expect only
                    // the literal loopback names and addresses to pass, with no name lookup.
                    Refusals& rig = r;
                    rig.http().setDescription(kGood);
                    rig.baseUrl("http://" + QHostInfo::localHostName().toLatin1() + ':'
                                + QByteArray::number(rig.http().port()));
                },
                UpgradeOutcome::NoInfo, kNoInfo, QStringLiteral("Cannot fetch the update description")},
    RefusalCase{"a redirect to another host",
                [](Refusals& r) {
                    // The description answers with a redirect to localhost on the same port; the
                    // row expects this to count as another host, so the description is never
                    // fetched.
                    Refusals& rig = r;
                    rig.http().setFile(QStringLiteral("moved.xml"), kGood);
                    rig.http().setFile(QStringLiteral("update.xml.sig"), testsigning::signDescription(kGood));
                    LocalHttpServer::Answer redirect{302, ""};
                    redirect.location = "http://localhost:" + QByteArray::number(rig.http().port())
                                        + "/download/VREN_Kesto/moved.xml";
                    rig.http().setFile(QStringLiteral("update.xml"), redirect);
                },
                UpgradeOutcome::NoInfo, kNoInfo, QStringLiteral("Cannot fetch the update description")}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(TrustRig, AKeyInTheKeysFolderAndARedirectOnTheSameServerAreAccepted)
{
    const testsigning::KeyPair plant = testsigning::makeKeyPair();
    putKey(QStringLiteral("plant.pem"), plant.publicPem, 0644);
    // A second file that is no key is ignored with its own line.
    putKey(QStringLiteral("notes.pem"), "not a key", 0644);
    server.setFile(QStringLiteral("moved.xml"), kGood);
    server.setFile(QStringLiteral("update.xml.sig"), testsigning::signWith(plant.privatePem, kGood));
    LocalHttpServer::Answer redirect{302, ""};
    // A relative redirect stays on the same server and is followed.
    redirect.location = "/download/VREN_Kesto/moved.xml";
    server.setFile(QStringLiteral("update.xml"), redirect);

    // answerYes is false, so the check ends at the question.
    EXPECT_EQ(runCheck(), UpgradeOutcome::Declined);
    EXPECT_EQ(lastText(), "Current Program is not the latest.\r\nDo you want to upgrade?\r\n\r\n"
                          "[ data.bin ] File - Version Up[ 2 ]\r\n");
    // Exactly one log line is expected, for the file that is not a key; the usable key logs
    // nothing.
    ASSERT_EQ(logLines.size(), 1) << logLines.join(u'\n').toStdString();
    EXPECT_THAT(logLines[0].toStdString(), testing::HasSubstr("notes.pem ignored"));

    const JobEnd end = runJob();
    EXPECT_TRUE(end.ok) << end.message.toStdString();
    EXPECT_EQ(readFile(QStringLiteral("data.bin")), kNewData);
}

TEST_F(TrustRig, TheUpdaterRefusesADownloadRedirectedToAnotherHost)
{
    server.setDescription(kGood);
    LocalHttpServer::Answer redirect{302, ""};
    // The download of data.bin is redirected; the job must stop without asking for the target.
    redirect.location = "http://localhost:" + QByteArray::number(server.port()) + "/download/VREN_Kesto/elsewhere.bin";
    server.setFile(QStringLiteral("data.bin"), redirect);
    server.setFile(QStringLiteral("elsewhere.bin"), kNewData);

    const JobEnd end = runJob();
    EXPECT_FALSE(end.ok);
    EXPECT_THAT(end.message.toStdString(), testing::HasSubstr("redirected to another server"));
    EXPECT_EQ(readFile(QStringLiteral("data.bin")), kOldData);
    EXPECT_FALSE(server.requests().contains(QStringLiteral("/download/VREN_Kesto/elsewhere.bin")));
}

TEST_F(TrustRig, AFileSentTooSlowlyFailsAtTheDeadline)
{
    server.setDescription(kGood);
    // The answer comes well within the idle time-out, but after the deadline.
    server.setFile(QStringLiteral("data.bin"), LocalHttpServer::Answer{200, kNewData, true, 2000});
    // The idle time-out is raised above the answer's delay so that only the per-file deadline can
    // end the wait.
    UpdaterJob::Options options = jobOptions();
    options.fileDeadlineMs = 300;
    options.transferTimeoutMs = 10000;

    QElapsedTimer clock;
    clock.start();
    const JobEnd end = runJob(options);
    // 1800 ms lies below the 2000 in the served answer, so the job must have stopped before the
    // answer came.
    EXPECT_LT(clock.elapsed(), 1800);
    EXPECT_FALSE(end.ok);
    EXPECT_THAT(end.message.toStdString(), testing::HasSubstr("data.bin did not arrive within"));
    EXPECT_EQ(readFile(QStringLiteral("data.bin")), kOldData);
}

TEST_F(TrustRig, AReplacedFileTakesTheModeOfTheTargetNeverThroughALink)
{
    // data.bin is a link to a world-writable file outside the program folder.
    const QString outside = top.filePath(QStringLiteral("outside.bin"));
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kOldData);
    }
    // The link's target is world-writable and outside the program folder.
    ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0777), 0);
    QFile::remove(path(QStringLiteral("data.bin")));
    ASSERT_TRUE(QFile::link(outside, path(QStringLiteral("data.bin"))));
    // A plain file of the folder keeps its own mode.
    writeFile(QStringLiteral("other.bin"), "old");
    // other.bin is a plain file with a mode the job must keep.
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("other.bin"))).constData(), 0640), 0);
    server.setFile(QStringLiteral("other.bin"), "new");
    server.setDescription(description(entry("data.bin") + entry("other.bin", sha256Hex("new"))));

    const JobEnd end = runJob();
    ASSERT_TRUE(end.ok) << end.message.toStdString();

    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path(QStringLiteral("data.bin"))).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself is replaced";
    // The new data.bin is a regular file with mode 0644, not the link target's 0777. The target
    // keeps both its mode and its old bytes.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat(QFile::encodeName(outside).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kOldData);
    ASSERT_EQ(::lstat(QFile::encodeName(path(QStringLiteral("other.bin"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(TrustRig, AFailedSwapSaysWhetherTheProgramIsAsItWas)
{
    server.setDescription(kGood);
    // The hook fails the move of the new update.xml into place. With restoreFails it also fails
    // the move of data.bin's old copy back.
    const auto rename = [](bool restoreFails) {
        return [restoreFails](const QString& from, const QString& to) {
            // The new update.xml will not move in; with restoreFails the
            // old data.bin will not move back either.
            if (from.contains(QStringLiteral(".update.xml.")) && from.endsWith(QStringLiteral(".part")))
                return false;
            if (restoreFails && from.contains(QStringLiteral(".data.bin.old-")))
                return false;
            return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        };
    };

    UpdaterJob::Options options = jobOptions();
    options.rename = rename(false);
    // When the old data.bin can be restored, the job reports the program unchanged.
    JobEnd end = runJob(options);
    EXPECT_FALSE(end.ok);
    EXPECT_THAT(end.message.toStdString(), testing::HasSubstr("the program is as it was"));
    EXPECT_EQ(readFile(QStringLiteral("data.bin")), kOldData);

    options = jobOptions();
    options.rename = rename(true);
    // The job is built directly so that leftChanged() can be read after it finishes.
    UpdaterJob job(options);
    QObject::connect(&job, &UpdaterJob::finished, [&](bool ok, const QString& message) { end = {true, ok, message}; });
    end = {};
    job.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return end.ended; }, 20000));
    EXPECT_FALSE(end.ok);
    EXPECT_TRUE(job.leftChanged()) << "the updater must not start a program it left half new";
    EXPECT_THAT(end.message.toStdString(), testing::HasSubstr("The program is NOT as it was"));
    EXPECT_THAT(end.message.toStdString(), testing::HasSubstr("data.bin (its old file is"));
    // data.bin keeps the new data, which shows that it was swapped in before update.xml.
    EXPECT_EQ(readFile(QStringLiteral("data.bin")), kNewData);
}

TEST(UpdateAddress, HttpsOrTheLoopbackOnly)
{
    // Each URL is paired with whether an update address may use it: https for any named host,
    // plain http only for loopback addresses and the name localhost, and no other scheme.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://update.velmont.example/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.8.9.10/x", true},
        {"http://[::1]:8080/x", true},
        {"http://localhost/x", true},
        {"http://update.velmont.example/x", false},
        {"http://192.0.2.1/x", false},
        {"http://localhost.example/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/hostname", false},
        {"https:///x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updateAddressAllowed(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;

    const QUrl origin(QStringLiteral("https://a.example/download/x"));
    // Hosts compare without regard to case, and an explicit 443 equals https's default port. A
    // different port, scheme or host is another origin.
    EXPECT_TRUE(sameOrigin(origin, QUrl(QStringLiteral("https://A.example:443/other"))));
    EXPECT_FALSE(sameOrigin(origin, QUrl(QStringLiteral("https://a.example:8443/x"))));
    EXPECT_FALSE(sameOrigin(origin, QUrl(QStringLiteral("http://a.example/x"))));
    EXPECT_FALSE(sameOrigin(origin, QUrl(QStringLiteral("https://b.example/x"))));
}

} // namespace
