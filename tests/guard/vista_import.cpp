// A program that imports one function Windows XP lacks (GetTickCount64, Vista and later), for the
// test that proves the XP import check of tests/resources/check_resources.py catches such an
// import. It is built, never run.
extern "C" __declspec(dllimport) unsigned long long __stdcall GetTickCount64();

int main() {
    return GetTickCount64() == 0 ? 1 : 0;
}
