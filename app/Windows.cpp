#include "app/Windows.h"

#include "exif/EXIFView.h"
#include "fileops/Overwrite.h"
#include "fileops/Preview.h"
#include "overview/List.h"
#include "search/Search.h"
#include "viewer/Main.h"

TMainForm* CreateWindows(const QString& location)
{
    // Later windows read the state the main window built while it was created.
    auto* mainForm = new TMainForm(location);
    new TListForm(mainForm);
    new TOverwriteForm(mainForm);
    new TPreviewForm(mainForm);
    new TSearchForm(mainForm);
    new TEXIFForm(mainForm);
    return mainForm;
}
