#include "app/string_table.h"
#include <cstdio>
#include "app/setup_state.h"

int loadText(UINT id, char* buffer, int size)
{
    buffer[0] = '\0';
    return LoadStringA(setup.instance, id, buffer, size);
}

void loadProductText(UINT id, char* buffer, int size)
{
    char format[400];
    loadText(id, format, sizeof format);
    snprintf(buffer, size, format, setup.productName, setup.productVersion);
}
