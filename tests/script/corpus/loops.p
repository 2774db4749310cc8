// Loops: break and continue, endless loops and their ends.

f(n)
{
    for (new i = 0; i < n; i++) {
        if (i == 3)
            continue;
        if (i == 5)
            break;
    }
    do
        n--;
    while (n > 0);
    for (;;)
        return n;
}

g()
{
    while (true)                //! 206
        return 1;
    return 0;                   //! 225
}

main()
{
    continue;                   //! 24
    f(1);
    g();
}
