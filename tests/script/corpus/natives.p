// Natives and forward declarations.

native print(const text[], ...);
native public shout(a);         //! 42
native twice = 7;               //! 1
forward public @hook();
native Fixed:operator*(Fixed:a, Fixed:b) = fmul;
native Fixed:operator/(Fixed:a, Fixed:b);       //! 1
native beep() <idle>;                           //! 82
forward later() <idle>;                         //! 231
native window[4](v);

@hook()
{
    print("hook");
}

main()
{
    new Fixed:f = Fixed:2 * Fixed:3, row[4];
    print("main", 1, 2);
    shout(1);
    beep();
    row = window(_:f);
    later();
}

later()
{
}
