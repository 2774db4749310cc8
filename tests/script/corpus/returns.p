// Returns: values, arrays and their mixtures.

make(v)
{
    new row[3];
    row[1] = v;
    return row;
}

literal()
{
    return "text";              //! 39
}

mixed(v)
{
    new row[3];
    if (v)
        return row;
    return 0;                   //! 79
}

forward public @shared();
public @shared()
{
    new row[2];
    return row;                 //! 90
}

none(v)
{
    if (v)
        return;                 //! 209
    return v;                   //! 78
}

pair(v)
{
    new p[.a, .b] = [1, 2], q[.a, .c];
    if (v)
        return p;
    return q;                   //! 47
}

main()
{
    new copy[3], other[.a, .z];
    other = pair(1);            //! 47
    copy = make(5);
    literal();
    mixed(1);
    none(0);
    return make(2)[1] + copy[1] + other.a;
}
