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
}

tagged: late()
{
    return tagged: 1;
}
