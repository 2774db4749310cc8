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

// Whole arrays compare only with arrays of their shape.
compare()
{
    new row[3], other[3], wide[5], grid[2][3], n;
    n = row == other;
    n = row != wide;            //! 47
    n = row == grid;            //! 48
    n = row == n;               //! 33
    row = [1, n, 3];            //! 8
    row = [1, 2, 3, 4];         //! 47
    row = [1, 2];               //! 47
    row = ''ab'';
    row = [1, 2, Fixed: 3];     //! 213
    return n;
}

main()
{
    new local = shadow;
    compare();
    f(local);
    sleep 5;
}
