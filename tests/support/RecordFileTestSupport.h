#pragma once
// Files for the recorder's tests: reading and writing whole files, an earlier recording of ours
// and a file that is not a recording.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

inline QByteArray ReadWhole(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteWhole(const QString& Path, const QByteArray& Data) {
    QFile f(Path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Data);
}

inline const QByteArray Foreign = "Messprotokoll Halle 3\r\nnicht anfassen\r\n";
inline const QByteArray Earlier = "sep=;\r\n--- 13.12.2024 14:05:09 ---\r\n1;0,50;12,3;\r\n";
