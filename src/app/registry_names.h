#pragma once
// The registry keys an install writes and its uninstall removes, named once
// so that the two never drift apart.

// Below HKEY_LOCAL_MACHINE; %s is the product name.
constexpr const char ProductKeyFormat[] = "Software\\%s";
constexpr const char UninstallKeyFormat[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s";
// Below HKEY_LOCAL_MACHINE: where the Windows 95 family keeps its folders.
constexpr const char CurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
