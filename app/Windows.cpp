#include "app/Windows.h"

#include "app/EarlyScreen.h"
#include "base/Detached.h"
#include "exif/EXIFView.h"
#include "fileops/Overwrite.h"
#include "fileops/Preview.h"
#include "overview/List.h"
#include "search/Search.h"
#include "viewer/Main.h"
#include "viewer/ScreenLayout.h"

#include <QApplication>
#include <QIcon>

#ifdef ORVALUNE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

std::unique_ptr<TMainForm> Windows::Owner() const
{
    return std::unique_ptr<TMainForm>(Main);
}

Windows CreateWindows(const QString& location)
{
    // Later windows read the state the main window built while it was created, and take
    // over its font as their parent's.
    Windows w;
    w.Main = new TMainForm(location);
    w.List = new TListForm(w.Main, *w.Main);
    w.Overwrite = new TOverwriteForm(w.Main);
    w.Preview = new TPreviewForm(w.Main);
    w.Search = new TSearchForm(w.Main, *w.Main);
    w.EXIF = new TEXIFForm(w.Main, *w.Main);

    w.Main->ListWindow = w.List;
    w.Main->EXIFWindow = w.EXIF;
    w.Main->SearchWindow = w.Search;
    w.Main->OverwriteWindow = w.Overwrite;
    w.Overwrite->PreviewWindow = w.Preview;
    // Direct connections: the overview and the EXIF window are up to date before the main
    // window goes on, as if it had called them itself.
    const imagelist::TImageList* images = &w.Main->ImageList();
    QObject::connect(images, &imagelist::TImageList::Replaced, w.List, &TListForm::FillList);
    QObject::connect(images, &imagelist::TImageList::RowErased, w.List, &TListForm::RemoveRow);
    QObject::connect(images, &imagelist::TImageList::CurrentChanged, w.List, &TListForm::SelectRow);
    QObject::connect(images, &imagelist::TImageList::MarksChanged, w.List, &TListForm::RepaintList);
    QObject::connect(w.Main, &TMainForm::PathDisplayChanged, w.List, &TListForm::RepaintList);
    QObject::connect(w.Main, &TMainForm::RenderedFileChanged, w.EXIF, &TEXIFForm::UpdateInfo);
    QObject::connect(images, &imagelist::TImageList::Replaced, w.EXIF, &TEXIFForm::ListChanged);
    QObject::connect(images, &imagelist::TImageList::RowErased, w.EXIF, &TEXIFForm::ListChanged);
    return w;
}

void StartBeforeApplication(int argc, char** argv, const std::optional<QString>& location)
{
#ifdef ORVALUNE_FONTCONFIG
    // Qt's font database starts with FcInit() as well; whichever comes second finds the
    // configuration made. Nothing waits for this thread, and it holds nothing of ours; without
    // one the fonts are read when first needed, as they would be without this.
    (void)base::RunDetached([] { FcInit(); });
#endif
    if (!location)
        return;
    if (const std::optional<QSize> screen = ScreenSizeBeforeQt(argc, argv))
        TMainForm::BeginBeforeWindows(*location, viewer::PictureSize(*screen, 1.0));
}

void UseProgramIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/ICON32.png"));
    icon.addFile(QStringLiteral(":/ICON128.png"));
    QApplication::setWindowIcon(icon);
}
