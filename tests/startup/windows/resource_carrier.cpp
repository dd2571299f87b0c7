// Carries the program's resources (version, icon, manifest) for the resource tests, linked as
// the program will be. Running it does nothing.
int main() {
    return 0;
}
