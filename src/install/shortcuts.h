/*
 * The shortcut step of an install and its single-link helper.
 */
#pragma once

void createShortcuts();
bool createShortcut(const char* target, const char* linkPath);
