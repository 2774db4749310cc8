// User-defined operators: their headers and their uses.

Fixed: operator+(Fixed: a, Fixed: b)
{
    return Fixed: (_: a + _: b);
}

Fixed: operator=(a)
{
    return Fixed: (a * 1000);
}

bool: operator<(Fixed: a, Fixed: b)
{
    return bool: (_: a < _: b);
}

operator*(a, b)                 //! 64
{
    return a * b;
}

operator&(Fixed: a, Fixed: b)   //! 7
{
}

Fixed: operator!(Fixed: a, b)   //! 62
{
    return a;
}

Fixed: operator-(&Fixed: a)     //! 66
{
    return a;
}

main()
{
    new Fixed: x = Fixed: 1;
    new Fixed: y;
    y = x + x;
    y = 5;
    return x < y;
}
