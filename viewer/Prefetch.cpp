#include "viewer/Prefetch.h"

#include "viewer/ScreenPicture.h"

#include <QFileInfo>

namespace viewer {

Prefetcher::~Prefetcher()
{
    Abandon();
}

void Prefetcher::Abandon()
{
    if (!Running.valid())
        return;
    Cancel.store(true, std::memory_order_relaxed);
    Running.get();
    Cancel.store(false, std::memory_order_relaxed);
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
    Abandon();
    Pending = {path, mode, zoomToScreen, screen};
    Running = std::async(std::launch::async, [this, path, mode, zoomToScreen, logo, screen] {
        Result result;
        // Taken before decoding: a file that changes meanwhile no longer matches afterwards.
        result.Stamp = StampOf(path);
        result.Render.Buffer = QImage(screen, QImage::Format_RGB32);
        if (result.Render.Buffer.isNull())
            return result;
        result.Render.SizeText = RenderScreenPicture(path, mode, zoomToScreen, logo, result.Render.Buffer, &Cancel);
        if (Cancel.load(std::memory_order_relaxed))
            result.Render.Buffer = QImage();  // half drawn, or the logo in place of the picture
        return result;
    });
}

std::optional<ScreenRender> Prefetcher::Take(const QString& path, DecodeMode mode, bool zoomToScreen, QSize screen)
{
    if (!Running.valid())
        return std::nullopt;
    if (!(Pending == Request{path, mode, zoomToScreen, screen})) {
        Abandon();
        return std::nullopt;
    }
    Result result = Running.get();
    if (result.Render.Buffer.isNull() || !(result.Stamp == StampOf(path)))
        return std::nullopt;
    return std::move(result.Render);
}

}  // namespace viewer
