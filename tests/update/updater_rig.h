#pragma once
// What the tests of the companion updater add to the update rig: the built
// updater put into the program folder and started there as the configurator
// starts it, its job run in process to its end, and the files it must never
// leave behind.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

#include "UpdaterJob.h"
#include "test_support.h"
#include "update_rig.h"

#ifndef KESTO_UPDATER_PATH
#error "the tests need the path of the built updater"
#endif

// How an in-process job ended; `ended` false: it did not within the wait.
struct JobEnd {
    bool ended = false;
    bool ok = false;
    QString message;
};

class UpdaterRig : public UpgradeRig {
protected:
    // The updater from the build, as "AutoUpdator" in the program folder.
    void installUpdater()
    {
        QFile::remove(path(QStringLiteral("AutoUpdator")));
        EXPECT_TRUE(QFile::copy(QStringLiteral(KESTO_UPDATER_PATH), path(QStringLiteral("AutoUpdator"))));
    }

    // Starts the installed updater in the program folder.
    void launchUpdater(QProcess& updater, QProcess::ProcessChannelMode channels)
    {
        updater.setWorkingDirectory(folder);
        updater.setProcessChannelMode(channels);
        updater.start(path(QStringLiteral("AutoUpdator")), {QStringLiteral("--close-on-failure")});
    }

    // A job over the program folder at the address the rig's settings file
    // gives, read as the updater reads it, trusting what the check trusts.
    UpdaterJob::Options jobOptions()
    {
        UpdaterJob::Options options;
        options.programFolder = folder;
        options.baseUrl = updateBaseUrl(path(QString::fromLatin1(kSettingsFileName)));
        options.trust = environment().trust;
        options.log = [this](const QString& line) { logLines << line; };
        return options;
    }

    JobEnd runJob(UpdaterJob::Options options)
    {
        JobEnd end;
        UpdaterJob job(std::move(options));
        QObject::connect(&job, &UpdaterJob::finished, [&](bool ok, const QString& message) {
            end = {true, ok, message};
        });
        job.start();
        EXPECT_TRUE(testsupport::waitUntil([&] { return end.ended; }, 20000)) << "the job did not end";
        return end;
    }

    // Partial downloads, old files kept for a rollback, the lock.
    QStringList leftovers() const
    {
        QStringList out;
        for (const QString& f : filesBelow(folder))
            if (f.contains(QStringLiteral(".part")) || f.contains(QStringLiteral(".old-")) || f.contains(QStringLiteral(".lock")))
                out << f;
        return out;
    }
};
