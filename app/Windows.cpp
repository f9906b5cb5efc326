#include "app/Windows.h"

#include "exif/EXIFView.h"
#include "fileops/Overwrite.h"
#include "fileops/Preview.h"
#include "overview/List.h"
#include "search/Search.h"
#include "viewer/Main.h"

TMainForm* CreateWindows(const QString& location)
{
    // Later windows read the state the main window built while it was created, and take
    // over its font as their parent's.
    auto* mainForm = new TMainForm(location);
    auto* list = new TListForm(mainForm, mainForm);
    new TOverwriteForm(mainForm, mainForm);
    new TPreviewForm(mainForm);
    auto* search = new TSearchForm(mainForm, mainForm);
    auto* exif = new TEXIFForm(mainForm, mainForm);

    mainForm->ListWindow = list;
    mainForm->EXIFWindow = exif;
    mainForm->SearchWindow = search;
    // Direct connections: the overview and the EXIF window are up to date before the main
    // window goes on, as if it had called them itself.
    const imagelist::TImageList* images = &mainForm->ImageList();
    QObject::connect(images, &imagelist::TImageList::Replaced, list, &TListForm::FillList);
    QObject::connect(images, &imagelist::TImageList::RowErased, list, &TListForm::RemoveRow);
    QObject::connect(images, &imagelist::TImageList::CurrentChanged, list, &TListForm::SelectRow);
    QObject::connect(images, &imagelist::TImageList::MarksChanged, list, &TListForm::RepaintList);
    QObject::connect(mainForm, &TMainForm::PathDisplayChanged, list, &TListForm::RepaintList);
    QObject::connect(mainForm, &TMainForm::RenderedFileChanged, exif, &TEXIFForm::UpdateInfo);
    return mainForm;
}
