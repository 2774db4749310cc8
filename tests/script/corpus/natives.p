// Natives and forward declarations.

native print(const text[], ...);
native public shout(a);         //! 42
native twice = 7;               //! 1
forward public @hook();

@hook()
{
    print("hook");
}

main()
{
    print("main", 1, 2);
    shout(1);
}
