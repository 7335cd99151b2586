/* The start-up and memory baseline: a C program that does nothing. */
int main(void) {
    return 0;
}
