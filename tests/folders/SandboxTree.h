#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvara::testing {

// A temporary folder that a test fills with a small tree. Paths are given
// relative to it, folders ending in "/".
class SandboxTree {
public:
    SandboxTree() { QVERIFY2(m_dir.isValid(), "temporary folder"); }

    // Removes by bytes, so names that are not UTF-8 go too.
    ~SandboxTree() {
        const auto removeEntry = [](const char* path, const struct stat*, int, FTW*) {
            ::remove(path);
            return 0;
        };
        ::nftw(m_dir.path().toUtf8().constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

    // The paths relative to the tree, so tables read like the tree; a path
    // outside the tree stays as it is.
    QStringList relative(const QStringList& paths) const {
        QStringList relative;
        for (const QString& path : paths)
            relative.append(path.startsWith(root() + u'/') ? path.mid(root().size() + 1) : path);
        return relative;
    }

    void folders(const QStringList& relatives) const {
        for (const QString& relative : relatives)
            QVERIFY2(QDir().mkpath(path(relative)), qPrintable(relative));
    }

    void files(const QStringList& relatives) const {
        for (const QString& relative : relatives) {
            QFile file(path(relative));
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(relative));
            file.write("x");
        }
    }

    void link(const QString& relative, const QString& target) const {
        QVERIFY2(::symlink(target.toUtf8().constData(), path(relative).toUtf8().constData()) == 0,
                 qPrintable(relative));
    }

    void fifo(const QString& relative) const {
        QVERIFY2(::mkfifo(path(relative).toUtf8().constData(), 0644) == 0, qPrintable(relative));
    }

    void mode(const QString& relative, mode_t mode) const {
        QVERIFY2(::chmod(path(relative).toUtf8().constData(), mode) == 0, qPrintable(relative));
    }

    // A name whose bytes are not UTF-8, made below a folder of the tree.
    QByteArray rawPath(const QString& folderRelative, const QByteArray& rawName) const {
        return path(folderRelative).toUtf8() + '/' + rawName;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace kelvara::testing
