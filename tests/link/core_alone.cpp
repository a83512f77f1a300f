// Linked with every object of dirkeep_core and nothing else: the link fails
// when the core calls into the terminal library, the command line or the fakes.
int main() { return 0; }
