// The updater's guards: it writes nothing through a link that leads out of
// the program folder, a second updater in the same folder gives way to the
// first, and a file past the size limit is refused whether or not the server
// announces its length. Each leaves the installed files as they were.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include "updater_rig.h"

namespace {

const QByteArray kOldData = "old data";
const QByteArray kNewData = "new data, a little longer";
const QByteArray kLocalDescription = "<update><file name='data.bin' version='1'/></update>";

class UpdaterGuards : public UpdaterRig {
protected:
    UpdaterGuards()
    {
        // The configurator the updater starts again at its end.
        writeFile(QStringLiteral("VREN_Kesto_Configurator"), "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(path(QStringLiteral("VREN_Kesto_Configurator")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(QStringLiteral("data.bin"), kOldData);
        writeFile(QStringLiteral("update.xml"), kLocalDescription);
        server.setFile(QStringLiteral("data.bin"), kNewData);
        installUpdater();
    }
    ~UpdaterGuards() override
    {
        for (QProcess* p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // data.bin at version 2, and `extra` files beside it.
    QByteArray description(const QByteArray& extra = {}) const
    {
        return "<update><file name='data.bin' version='2' sha256='" + sha256Hex(kNewData) + "'/>" + extra + "</update>";
    }

    void start(QProcess& updater)
    {
        launchUpdater(updater, QProcess::MergedChannels);
        ASSERT_TRUE(updater.waitForStarted(10000));
    }
    // Exit code of an updater run to its end; -1 if it did not end.
    int finish(QProcess& updater, QByteArray* output = nullptr)
    {
        const bool ended = updater.waitForFinished(60000);
        if (output)
            *output = updater.readAll();
        if (!ended) {
            updater.kill();
            updater.waitForFinished(5000);
            return -1;
        }
        return updater.exitStatus() == QProcess::NormalExit ? updater.exitCode() : -1;
    }

    QProcess first;
    QProcess second;
};

TEST_F(UpdaterGuards, NothingIsWrittenThroughALinkToAFolderOutsideTheProgramFolder)
{
    struct Case {
        const char* name;
        QByteArray file;
    };
    const Case cases[] = {
        {"into the linked folder", "sub/added.txt"},
        {"into a folder to be made below the link", "sub/deeper/added.txt"},
    };
    const QString outside = top.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, path(QStringLiteral("sub"))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setFile(QString::fromLatin1(c.file), "added");
        server.setDescription(description("<file name='" + c.file + "' version='1' sha256='" + sha256Hex("added") + "'/>"));

        QByteArray output;
        start(first);
        EXPECT_EQ(finish(first, &output), 1) << output.toStdString();
        EXPECT_TRUE(output.contains("lies outside the program folder")) << output.toStdString();
        EXPECT_TRUE(filesBelow(outside).isEmpty()) << filesBelow(outside).join(u' ').toStdString();
        EXPECT_TRUE(QFileInfo(path(QStringLiteral("sub"))).isSymLink());
        EXPECT_EQ(readFile(QStringLiteral("data.bin")), kOldData);
        EXPECT_EQ(readFile(QStringLiteral("update.xml")), kLocalDescription);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    }
}

TEST_F(UpdaterGuards, ASecondUpdaterInTheSameFolderGivesWayToTheFirst)
{
    // The first one holds the folder while its description is on its way.
    server.setFile(QStringLiteral("update.xml"), LocalHttpServer::Answer{200, description(), true, 3000});
    server.setFile(QStringLiteral("update.xml.sig"), testsigning::signDescription(description()));
    start(first);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests().size() == 1; }, 20000))
        << "the first updater never asked for the description";

    QByteArray output;
    start(second);
    EXPECT_EQ(finish(second, &output), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("Another update of this program is running.")) << output.toStdString();
    EXPECT_EQ(server.requests().size(), 1) << "the second one fetched nothing";
    EXPECT_EQ(readFile(QStringLiteral("data.bin")), kOldData);

    EXPECT_EQ(finish(first, &output), 0) << output.toStdString();
    EXPECT_EQ(readFile(QStringLiteral("data.bin")), kNewData);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

// The download limit, in the updater's job itself: a real limit of hundreds
// of megabytes is no size for a test.
class UpdaterSizeLimit : public UpdaterRig {
protected:
    static constexpr qint64 kLimit = 100000;

    UpdaterSizeLimit()
    {
        writeFile(QStringLiteral("data.bin"), kOldData);
        writeFile(QStringLiteral("update.xml"), kLocalDescription);
    }

    // data.bin at version 2 with the hash of `body`.
    static QByteArray descriptionOf(const QByteArray& body)
    {
        return "<update><file name='data.bin' version='2' sha256='" + sha256Hex(body) + "'/></update>";
    }

    // A job over the program folder with the limit, run to its end.
    JobEnd runLimitedJob(int transferTimeoutMs = 30000)
    {
        UpdaterJob::Options options = jobOptions();
        options.maxFileBytes = kLimit;
        options.transferTimeoutMs = transferTimeoutMs;
        return runJob(options);
    }
};

TEST_F(UpdaterSizeLimit, AFileUpToTheLimitIsTakenAndOneByteMoreIsNot)
{
    struct Case {
        const char* name;
        qint64 size;
        bool sendLength;
        bool ok;
    };
    const Case cases[] = {
        {"at the limit, with its length", kLimit, true, true},
        {"at the limit, without a length", kLimit, false, true},
        {"one byte over, with its length", kLimit + 1, true, false},
        {"one byte over, without a length", kLimit + 1, false, false},
        {"far over, without a length", 40 * kLimit, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("data.bin"), kOldData);
        writeFile(QStringLiteral("update.xml"), kLocalDescription);
        const QByteArray body(c.size, 'd');
        LocalHttpServer::Answer answer{200, body};
        answer.sendLength = c.sendLength;
        server.setFile(QStringLiteral("data.bin"), answer);
        server.setDescription(descriptionOf(body));

        const JobEnd end = runLimitedJob();
        EXPECT_EQ(end.ok, c.ok) << end.message.toStdString();
        if (c.ok) {
            EXPECT_EQ(readFile(QStringLiteral("data.bin")), body);
        } else {
            EXPECT_EQ(end.message.toStdString(), "data.bin is larger than 100000 bytes.");
            EXPECT_EQ(readFile(QStringLiteral("data.bin")), kOldData);
            EXPECT_EQ(readFile(QStringLiteral("update.xml")), kLocalDescription);
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    }
}

TEST_F(UpdaterSizeLimit, AnAnnouncedLengthPastTheLimitIsRefusedWithoutWaitingForTheBytes)
{
    // A gigabyte announced, a few bytes sent, the rest never comes: the
    // announcement alone refuses it, long before the transfer's time-out.
    LocalHttpServer::Answer answer{200, QByteArray(1000, 'd')};
    answer.announcedLength = qint64(1) << 30;
    server.setFile(QStringLiteral("data.bin"), answer);
    server.setDescription(descriptionOf(answer.body));

    QElapsedTimer elapsed;
    elapsed.start();
    const JobEnd end = runLimitedJob(10000);
    EXPECT_FALSE(end.ok);
    EXPECT_EQ(end.message.toStdString(), "data.bin is larger than 100000 bytes.");
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_EQ(readFile(QStringLiteral("data.bin")), kOldData);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

} // namespace
