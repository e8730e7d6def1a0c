/* limits shared by every tool */
$define LINE_MAX 132
static const int line_limit = LINE_MAX;
