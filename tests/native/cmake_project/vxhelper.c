/* The helper program the full setup packs. */
int main(void) { return 0; }
