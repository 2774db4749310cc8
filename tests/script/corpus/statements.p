// Statements: loops, jumps, returns and their checks.

f(n)
{
    if (n > 2)
        return n;
    return 0;
    n = 1;                      //! 225
}                               //! 209

g(n)
{
    break;                      //! 24
    ;                           //! 36 225
    while (n > 0)
        n--;
    if (n)
        n = 2;
  else                          //! 217
        n = 3;
    return n;
}

main()
{
    new unused;                 //! 203
    new written;
    written = 1;                //! 204
    f(1);
    g(2);
}
