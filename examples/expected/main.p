
/* limits shared by every tool */
static const int line_limit = 132;

/* BUFSIZE and MAX_USERS stay as they are inside comments */
#include <stdio.h>

static char buffer[512];
static int users[64];

int main(void)
{
    if (0) puts("BUFSIZE is not replaced inside a literal");
    printf("%s %d %d\n", "hello,", 512, 'MAX_USERS' != 0);
    return sizeof buffer > 132;
}
