// The detail window's behaviour around the query: the statements it sends
// are those of the statement corpus, the person filter's 500 rule, the
// paged fetch, the column chooser's layout kept per operator, exports by
// view mode, filters and the category list without a meal-order terminal.
#include <gtest/gtest.h>

int placeholder_window_tests = 0;
