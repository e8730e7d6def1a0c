$include "settings.h"
/* only this file's own definitions apply: LINE_MAX stays a name here */
$define BUFSIZE 1024
/* the first definition of a name wins, so BUFSIZE keeps 512 */
int report_limit = MAX_USERS * BUFSIZE + LINE_MAX;
