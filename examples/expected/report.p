
/* only this file's own definitions apply: LINE_MAX stays a name here */
/* the first definition of a name wins, so BUFSIZE keeps 512 */
int report_limit = 64 * 512 + LINE_MAX;
