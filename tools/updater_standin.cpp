// Stand-in for the product's updater: it only has to be seen running. Sleeps
// until it is killed; tests copy it to the name the progress file gives.
#include "framework/Win.h"

int main()
{
    for (;;) ::Sleep(INFINITE);
}
