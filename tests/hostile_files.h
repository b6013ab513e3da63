#pragma once
// Files nobody should hand the programs, made in a test's own folder: the
// readers of configuration, settings and update files must refuse each one
// plainly and at once.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace hostile {

enum class Kind { Directory, Fifo, DevZero, LinkToDevZero, TooLarge, Unreadable, Empty };

struct Case {
    Kind kind;
    const char* name;
    // A part of the refusal's text; empty for a file that is read (the empty one).
    const char* problem;
};

inline const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {Kind::Directory, "directory", "directory"},
        {Kind::Fifo, "fifo", "FIFO"},
        {Kind::DevZero, "dev_zero", "device"},
        {Kind::LinkToDevZero, "link_to_dev_zero", "device"},
        {Kind::TooLarge, "too_large", "larger than"},
        {Kind::Unreadable, "unreadable", "ermission"},
        {Kind::Empty, "empty", ""},
    };
    return all;
}

// Root reads a file whatever its mode says.
inline bool canMake(Kind kind)
{
    return kind != Kind::Unreadable || ::geteuid() != 0;
}

// Makes the file in `folder` (named `fileName`, for readers that look for a
// fixed name) and returns its path; `limit` is the reader's size limit.
inline QString make(Kind kind, const QString& folder, const QString& fileName, qint64 limit)
{
    const QString path = folder + QLatin1Char('/') + fileName;
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Kind::Directory:
        QDir().mkpath(path);
        break;
    case Kind::Fifo:
        ::mkfifo(name.constData(), 0644);
        break;
    case Kind::DevZero:
        return QStringLiteral("/dev/zero");
    case Kind::LinkToDevZero:
        QFile::link(QStringLiteral("/dev/zero"), path);
        break;
    case Kind::TooLarge: {
        // One byte beyond the limit, and lines that would otherwise parse.
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(limit + 1, '\n'));
        break;
    }
    case Kind::Unreadable: {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("[Options]\r\n");
        f.close();
        ::chmod(name.constData(), 0);
        break;
    }
    case Kind::Empty: {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        break;
    }
    }
    return path;
}

// A test run once per case, each in a folder of its own; a case this user
// cannot make is skipped. Instantiate it with
// INSTANTIATE_TEST_SUITE_P(Table, Suite, testing::ValuesIn(hostile::cases()), hostile::caseName).
class FileTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (!canMake(GetParam().kind))
            GTEST_SKIP() << "running as root: a file root cannot read cannot be made";
    }

    // The case's file in the test's folder.
    QString makeFile(const QString& fileName, qint64 limit) const
    {
        return make(GetParam().kind, dir.path(), fileName, limit);
    }

    QTemporaryDir dir;
};

inline std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

} // namespace hostile
