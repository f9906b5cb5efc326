#pragma once

#include "base/HandBack.h"
#include "viewer/Location.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

// Reads a location (a folder, a JPEG file or a list file) for the main window, as a job on a
// worker: a folder or list on a share that takes long gets the progress window ("Lesen"),
// whose Abbrechen (Esc) leaves the list and the picture as they were.
class TLocationReader : public QObject {
    Q_OBJECT

public:
    // `window` parents the progress window; reads that come late arrive on its thread.
    explicit TLocationReader(QWidget* window);
    ~TLocationReader() override;

    // The start location, read on a worker and waited for at most `waitMs`. A read that takes
    // longer arrives later (Arrived), and gets the progress window once the windows are up.
    [[nodiscard]] std::optional<viewer::TListedLocation> ReadAtStart(const QString& path, int waitMs);
    // Reads a location on a worker, after changing the working folder to `workingFolder`; the
    // list arrives when read. With `namesFromQt` both paths are as Qt's file dialog gave them,
    // and are turned back into the names on the disk on the worker as well.
    void Read(const QString& path, const std::optional<QString>& workingFolder, bool namesFromQt);
    // True while the start location is being read.
    [[nodiscard]] bool Loading() const { return Pending; }

signals:
    void Arrived(viewer::TListedLocation listed);
    // The start location's read was called off: the screen stays as it is.
    void CalledOff();
    // Nothing was read, for the reason `message` gives the user.
    void Refused(const QString& message);

private:
    QWidget* Window;
    std::unique_ptr<base::THandBack<viewer::TListedLocation>> StartRead;
    bool Pending = false;
};
