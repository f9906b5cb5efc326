#include "viewer/Main.h"
#include "app/Windows.h"
#include "base/DiskNames.h"
#include "decoder/ScreenPicture.h"
#include "exif/ExifDump.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// The modes that print or write files need no display, so they get no GUI application.
bool WantsHeadlessMode(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--render") == 0 || std::strcmp(argv[i], "--exif") == 0
            || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0
            || std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0)
            return true;
    }
    return false;
}

// Writes the picture the viewer would show for `file` on a screen of the given size.
int RenderToFile(const QString& file, const QString& size, bool quality, bool zoom, const QString& out)
{
    static const QRegularExpression sizePattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch match = sizePattern.match(size);
    const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (width <= 0 || height <= 0 || out.isEmpty()) {
        std::fprintf(stderr, "orvalune: --render needs --size WxH and --out FILE\n");
        return 2;
    }
    QImage buffer(width, height, QImage::Format_RGB32);
    if (buffer.isNull()) {
        std::fprintf(stderr, "orvalune: screen size too large\n");
        return 2;
    }
    const QImage logo = QImage(QStringLiteral(":/ORLOGO.png")).convertToFormat(QImage::Format_RGB32);
    const QString sizeText = decoder::RenderScreenPicture(
        file, quality ? decoder::DecodeMode::Quality : decoder::DecodeMode::Fast, zoom, logo, buffer);
    // Through QSaveFile, unbuffered: QImage::save on a path reports success even when the
    // file could not be written whole (disk full, size limit), and leaves the cut-off file.
    QSaveFile picture(out);
    if (!picture.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !buffer.save(&picture, "PNG")
        || !picture.commit()) {
        std::fprintf(stderr, "orvalune: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", sizeText.trimmed().toUtf8().constData());
    return 0;
}

// The location as the bytes the system handed over. Qt decodes the arguments as UTF-8 and
// turns a byte that is none into U+FFFD, so "Ziel\xe9" would name another folder, or none.
QString LocationArgument(int argc, char** argv, const QString& parsed)
{
#ifndef Q_OS_WIN
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == parsed)
            return base::NameFromDisk(argv[i]);
    }
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
    return parsed;
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef SIGXFSZ
    // A write past the user's file-size limit must fail like any other failed write (counted
    // and reported), not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const bool headless = WantsHeadlessMode(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Orvalune, a full-screen JPEG viewer."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("location"),
                                 QStringLiteral("A folder, a JPEG file or an image list file (.il)."),
                                 QStringLiteral("[location]"));
    const QCommandLineOption renderOption(QStringLiteral("render"),
                                          QStringLiteral("Render FILE as the viewer would, without a display."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Screen size for --render."),
                                        QStringLiteral("WxH"));
    const QCommandLineOption qualityOption(QStringLiteral("quality"),
                                           QStringLiteral("Use quality decoding for --render."));
    const QCommandLineOption noZoomOption(QStringLiteral("no-zoom"),
                                          QStringLiteral("Do not enlarge small pictures in --render."));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("PNG file written by --render."),
                                       QStringLiteral("OUT.png"));
    const QCommandLineOption exifOption(
        QStringLiteral("exif"), QStringLiteral("Print the EXIF window's texts for the file given as location."));
    const QCommandLineOption allOption(QStringLiteral("all"), QStringLiteral("With --exif, list unknown tags too."));
    parser.addOptions({renderOption, sizeOption, qualityOption, noZoomOption, outOption, exifOption, allOption});
    std::shared_ptr<viewer::TEarlyStart> early;
    if (!headless) {
        // The location as the arguments name it, for the work that begins before the
        // application exists. Qt's own options (-platform, -display, ...) are taken out of the
        // arguments only by the application: with any of them the parse fails, and that work
        // waits for the windows as it otherwise would.
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        std::optional<QString> location;
        if (parser.parse(arguments)) {
            const QStringList positional = parser.positionalArguments();
            location = positional.isEmpty() ? QString() : LocationArgument(argc, argv, positional.first());
        }
        early = StartBeforeApplication(argc, argv, location);
    }
    std::unique_ptr<QCoreApplication> app;
    if (headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvalune"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVALUNE_VERSION));
    // Wayland desktops find the window's icon and name through the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.orvalune.Orvalune"));
    if (!headless)
        UseProgramIcon();
    // The interface is German whatever the user's language, the standard dialogs included.
    QTranslator qtTexts;
    if (!headless && qtTexts.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    parser.process(*app);

    if (parser.isSet(renderOption)) {
        return RenderToFile(LocationArgument(argc, argv, parser.value(renderOption)), parser.value(sizeOption),
                            parser.isSet(qualityOption), !parser.isSet(noZoomOption), parser.value(outOption));
    }

    const QStringList positional = parser.positionalArguments();
    const QString location = positional.isEmpty() ? QString() : LocationArgument(argc, argv, positional.first());
    if (parser.isSet(exifOption))
        return exif::PrintExifDump(location, parser.isSet(allOption));

    // Nothing is kept between runs, but Qt's file dialogs read and write their history and last
    // folder in QtProject.conf of the user's configuration folder. They get a folder of their
    // own that lives for this run alone (it goes after the windows), so they start the same
    // every time and leave nothing behind.
    QTemporaryDir noSettings;
    if (noSettings.isValid())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, noSettings.path());
    else
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/nonexistent"));
    // The windows exist once for the whole run.
    TMainForm* mainForm = CreateWindows(location, std::move(early)).Main;
    mainForm->show();
    mainForm->activateWindow();
    mainForm->setFocus();
    const int result = app->exec();
    delete mainForm;
    // Closes the connection to the display, so the windows are gone at once. Not on Wayland:
    // there Qt's teardown waits for its event thread, which now and then sits in a read that no
    // event ends, and the program would never leave (seen about once in 25 quits under weston);
    // the exit below closes that connection just as well.
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        app.reset();
    noSettings.remove();
    // A worker may still sit in a read from a share that never answers, and nothing of the
    // user's is left to save: the process leaves without the teardown of static objects,
    // which must not run beside such a thread.
    std::fflush(nullptr);
    std::_Exit(result);
}
