#include "viewer/Prefetch.h"

#include "viewer/ScreenPicture.h"

#include <QFileInfo>

namespace viewer {

Prefetcher::~Prefetcher()
{
    if (Running.valid())
        Running.wait();
}

Prefetcher::FileStamp Prefetcher::StampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified()};
}

void Prefetcher::Start(const QString& path, DecodeMode mode, bool zoomToScreen, const QImage& logo, QSize screen)
{
    if (Running.valid())
        Running.wait();
    Pending = {path, mode, zoomToScreen, screen};
    Running = std::async(std::launch::async, [path, mode, zoomToScreen, logo, screen] {
        Result result;
        // Taken before decoding: a file that changes meanwhile no longer matches afterwards.
        result.Stamp = StampOf(path);
        result.Render.Buffer = QImage(screen, QImage::Format_RGB32);
        if (result.Render.Buffer.isNull())
            return result;
        result.Render.SizeText = RenderScreenPicture(path, mode, zoomToScreen, logo, result.Render.Buffer);
        return result;
    });
}

std::optional<ScreenRender> Prefetcher::Take(const QString& path, DecodeMode mode, bool zoomToScreen, QSize screen)
{
    if (!Running.valid() || !(Pending == Request{path, mode, zoomToScreen, screen}))
        return std::nullopt;
    Result result = Running.get();
    if (result.Render.Buffer.isNull() || !(result.Stamp == StampOf(path)))
        return std::nullopt;
    return std::move(result.Render);
}

}  // namespace viewer
