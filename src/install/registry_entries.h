/*
 * The registry step of an install, run after its files are placed.
 */
#pragma once

bool writeProductKey();
bool writeUninstallEntry();
