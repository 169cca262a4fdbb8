#include "package/payload_check.h"
#include <cstdio>
#include "app/own_image.h"
#include "app/setup_state.h"
#include "app/system_hash.h"
#include "format/payload_seal.h"

namespace {

HANDLE checkThread = nullptr;
volatile LONG checkPassed = 0;

DWORD WINAPI checkThreadProc(LPVOID)
{
    InterlockedExchange(&checkPassed, heldPayloadIntact() ? 1 : 0);
    return 0;
}

}  // namespace

bool heldPayloadIntact()
{
    unsigned char slot[SlotSize];
    const volatile unsigned char* loaded = reinterpret_cast<const volatile unsigned char*>(&patchSlot);
    for (size_t i = 0; i < SlotSize; ++i)
        slot[i] = loaded[i];
    PayloadSeal seal = sealInSlot(slot);
    if (sealIsEmpty(seal))
        return true;
    FILE* image = openHeldImage();
    bool intact = image && payloadMatchesSeal(image, patchSlot.stubSize, seal, hashFileRange);
    if (image)
        fclose(image);
    return intact;
}

void startPayloadCheck()
{
    checkThread = CreateThread(nullptr, 0, checkThreadProc, nullptr, 0, nullptr);
}

bool payloadCheckEnded(DWORD waitMilliseconds)
{
    return !checkThread || WaitForSingleObject(checkThread, waitMilliseconds) != WAIT_TIMEOUT;
}

bool payloadCheckPassed()
{
    if (!checkThread)
        return heldPayloadIntact();
    WaitForSingleObject(checkThread, INFINITE);
    return InterlockedCompareExchange(&checkPassed, 0, 0) == 1;
}
