// Function headers, prototypes, arguments and calls.

forward tagged: late();
forward twice(a);

twice(a, b)                     //! 25
{
    return a + b;
}

sum(a, b = 2, c = 3)
{
    return a + b + c;
}

noDefault(a, b)
{
    return a - b;
}

new const fixed[2] = [1, 2];
new record[.x, .y], table[2][4];

change(v[])
{
    v[0] = 1;
}

rows(const m[][3])
{
    return m[0][0];
}

public entered()                //! 235
{
}

main(x)                         //! 5 203
{
    sum(1, .c = 4);
    sum(.b = 1, 2);             //! 44
    noDefault(1, _);            //! 34
    late();
    twice(1, 2);
    entered();
    change(fixed);              //! 35
    change(record);             //! 47
    rows(table);                //! 47
}

tagged: late()
{
    return tagged: 1;
}
