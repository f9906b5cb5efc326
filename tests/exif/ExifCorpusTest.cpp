#include "exif/ExifDump.h"

#include "fuzz/ExifFuzzEntry.h"
#include "support/QStringPrint.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

// Real camera photos: each must be read cleanly (the sanitizer build runs this too), and the
// texts of every photo must stay what they were when the expected dumps were written and
// checked. After a deliberate change of the texts, rewrite them with
//   ORVALUNE_WRITE_EXIF_DUMPS=1 ./exif_tests --gtest_filter='ExifCorpus.*'
// and review the difference before committing it.

namespace {

const QString ExpectedDumps = QStringLiteral(ORVALUNE_EXIF_EXPECTED "/corpus-dumps.txt");
constexpr char FileMarker[] = "==> ";

QStringList CorpusFiles()
{
    const QDir corpus(QStringLiteral(ORVALUNE_EXIF_CORPUS));
    return corpus.entryList({u"*.jpg"_qs, u"*.jpeg"_qs, u"*.JPG"_qs, u"*.JPEG"_qs}, QDir::Files, QDir::Name);
}

// The expected file: a "==> name" line before each photo's dump (with --all).
QMap<QString, QByteArray> ReadExpected()
{
    QMap<QString, QByteArray> dumps;
    QFile file(ExpectedDumps);
    if (!file.open(QIODevice::ReadOnly))
        return dumps;
    QString current;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(FileMarker))
            current = QString::fromUtf8(line.mid(int(sizeof FileMarker) - 1));
        else if (!current.isEmpty())
            dumps[current] += line + '\n';
    }
    // The file ends with '\n', so its split ends with an empty piece, which added one '\n' too many.
    if (!current.isEmpty())
        dumps[current].chop(1);
    return dumps;
}

}  // namespace

TEST(ExifCorpus, DumpsStayAsChecked)
{
    const QStringList files = CorpusFiles();
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus at " ORVALUNE_EXIF_CORPUS;
    const QDir corpus(QStringLiteral(ORVALUNE_EXIF_CORPUS));

    if (qEnvironmentVariableIsSet("ORVALUNE_WRITE_EXIF_DUMPS")) {
        QByteArray all;
        for (const QString& name : files)
            all += FileMarker + name.toUtf8() + '\n' + exif::ExifDumpText(corpus.filePath(name), true);
        QFile out(ExpectedDumps);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(all);
        GTEST_SKIP() << "expected dumps written";
    }

    const QMap<QString, QByteArray> expected = ReadExpected();
    ASSERT_FALSE(expected.isEmpty()) << "cannot read " << ExpectedDumps.toStdString();
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(expected.contains(name));
        EXPECT_EQ(QString::fromUtf8(exif::ExifDumpText(corpus.filePath(name), true)),
                  QString::fromUtf8(expected[name]));
    }
}

TEST(ExifCorpus, FuzzerCorpusReplaysCleanly)
{
    const QDir corpus(QStringLiteral(ORVALUNE_FUZZ_CORPUS));
    const QStringList names = corpus.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty()) << "no inputs in " ORVALUNE_FUZZ_CORPUS;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        exiffuzz::FuzzExifInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    }
}
