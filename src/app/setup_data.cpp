#include "app/setup_data.h"

void releaseSetupLists(SetupData& data)
{
    releaseNodes(data.existingGroups);
    releaseNodes(data.groupShortcuts);
    releaseNodes(data.startMenuShortcuts);
    releaseNodes(data.desktopShortcuts);
    releaseNodes(data.quickLaunchShortcuts);
    releaseNodes(data.installedFiles);
    LinkList* links[] = {&data.groupLinks, &data.startMenuLinks, &data.desktopLinks, &data.quickLaunchLinks};
    for (LinkList* list : links) {
        releaseNodes(list->nodes);
        list->count = 0;
    }
}
