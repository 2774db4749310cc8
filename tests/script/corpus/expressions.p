// Expression statements and tests.

new shadow;

f(a)
{
    new shadow;                 //! 219
    shadow = a;                 //! 204
    a == 1;                     //! 215
    if (a = 2)                  //! 211
        a++;
    else
        a + 1;                  //! 215:3
    assert a > 0;
    exit a;
}

main()
{
    new local = shadow;
    f(local);
    sleep 5;
}
