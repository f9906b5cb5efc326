#pragma once

#include "viewer/JpegDecoder.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <future>
#include <optional>

namespace viewer {

// The screen picture of one file, as RenderScreenPicture draws it.
struct ScreenRender {
    QImage Buffer;
    QString SizeText;
};

// Renders the picture the user will most likely look at next while the current one is on
// screen, so stepping to it needs no decoding. One render at a time; its result is used only
// for exactly the same file, settings and screen, and only while the file is unchanged.
class Prefetcher {
public:
    Prefetcher() = default;
    ~Prefetcher();
    Prefetcher(const Prefetcher&) = delete;
    Prefetcher& operator=(const Prefetcher&) = delete;

    // Starts rendering `path` in the background; a render still running is abandoned first.
    void Start(const QString& path, DecodeMode mode, bool zoomToScreen, const QImage& logo, QSize screen);

    // The render started for exactly these arguments, once finished (waits for it), when
    // the file still has the size and time it had when the render began. Hands it over:
    // a second call gets nothing. A render for other arguments is no longer wanted and is
    // abandoned.
    [[nodiscard]] std::optional<ScreenRender> Take(const QString& path, DecodeMode mode, bool zoomToScreen,
                                                   QSize screen);

    // Abandons the render under way, if any, and returns once its thread has let go of it:
    // within a row of blocks, however large or hostile the file. Call it when the result can
    // no longer be wanted (the program quits, the user jumps elsewhere); the destructor does too.
    void Abandon();

private:
    struct Request {
        QString Path;
        DecodeMode Mode = DecodeMode::Fast;
        bool ZoomToScreen = true;
        QSize Screen;
        friend bool operator==(const Request&, const Request&) = default;
    };
    struct FileStamp {
        qint64 Size = -1;
        QDateTime Modified;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    struct Result {
        ScreenRender Render;
        FileStamp Stamp;
    };

    static FileStamp StampOf(const QString& path);

    Request Pending;
    std::future<Result> Running;
    CancelFlag Cancel{false};  // read by the running render; Abandon sets it
};

}  // namespace viewer
