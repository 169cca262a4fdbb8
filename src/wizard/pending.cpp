// Placeholder until the wizard lands: no frame is shown.
#include "wizard/wizard.h"

void runWizard() {}
