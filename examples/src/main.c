$include "settings.h"
$include "limits.h"
/* BUFSIZE and MAX_USERS stay as they are inside comments */
#include <stdio.h>

static char buffer[BUFSIZE];
static int users[MAX_USERS];

int main(void)
{
    if (DEBUG) puts("BUFSIZE is not replaced inside a literal");
    printf("%s %d %d\n", GREETING, BUFSIZE, 'MAX_USERS' != 0);
    return sizeof buffer > LINE_MAX;
}
