#pragma once

int identifyPlatform();
bool checkSystem();
