// Stands in for a help engine that is not one, as on the systems that ship none but a notice in
// its place: named winhlp32.exe and placed beside the window tests, where the system looks for
// the engine first. It ends at once without making the engine's window.
int main()
{
    return 0;
}
