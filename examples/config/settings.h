/* Gives main.c and report.c their shared sizes, greeting and DEBUG value. */
$define BUFSIZE 512
$define MAX_USERS 64
$define GREETING "hello,"
$define DEBUG 0
