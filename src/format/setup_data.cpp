/*
 * Empties every list held in a SetupData, zeroing the link counts too and leaving its other fields
 * as they are.
 */
#include "format/setup_data.h"
#include <iterator>

void releaseSetupLists(SetupData& data)
{
    releaseNodes(data.existingGroups);
    releaseNodes(data.installedFiles);
    releaseNodes(data.registrations);
    ShortcutList* lists[] = {&data.groupShortcuts, &data.startMenuShortcuts, &data.desktopShortcuts,
                             &data.quickLaunchShortcuts};
    LinkList* links[] = {&data.groupLinks, &data.startMenuLinks, &data.desktopLinks, &data.quickLaunchLinks};
    static_assert(std::size(lists) == ShortcutSectionCount && std::size(links) == ShortcutSectionCount,
                  "every shortcut set's list and links");
    for (ShortcutList* list : lists)
        releaseNodes(*list);
    for (LinkList* list : links) {
        releaseNodes(list->nodes);
        // The count is stored apart from the nodes; left at 3 over an emptied list, it would make
        // writeLinkList return false.
        list->count = 0;
    }
}
