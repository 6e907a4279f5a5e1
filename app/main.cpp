#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::fputs("qScope3: the shell is not built into this program yet\n", stderr);
    return 1;
}
