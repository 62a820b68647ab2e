#include <stdio.h>

#include "lib/greeting.h"

int main(void) {
    for (int i = 0; i < 3; ++i) printf("%s, %d\n", greeting(), i);
    return 0;
}
