// Arrays with named fields.

new rec[.id, .name{20}, Fixed: .value] = [1, {'p', 'u', 'm', 'p'}, Fixed: 3];
new over[.a, .b] = [1, 2, 3, 4];                //! 227
new long[.a, .b[2]] = [1, [1, 2, 3]];           //! 228
new tagged[Fixed: .v, .w] = [5];                //! 213
new braced[.a, .b] = {1, 2};                    //! 51
new packed{.a, .b};             //! 51
new grid[.x, .y{8}][2];         //! 93
new plain[3];

forward second(const r[.a, .b]);
forward third(const r[.a, .b]);

first(const r[.a, .b[2]] = [1, [2, 3, 4]])    //! 228
{
    return r.a;
}

second(const r[.a, .b])
{
    return r.b;
}

third(const r[.a, .c])                          //! 25
{
    return r.a;
}

main()
{
    first();
    second(over);
    third(over);                                //! 47
    rec.id = sizeof rec.name + sizeof rec;
    rec[.value] = Fixed: 2;
    rec.id = rec.nmae;          //! 80:1
    rec.id = rec[1];            //! 94
    plain[0] = plain.x;         //! 94
    over.a = long.a + tagged.w + braced.a;
    long.b[1] = long.b[1];                      //! 226
    long.b[0] = long.b[1];
    long.b[2] = 0;                              //! 32
    long.a[0] = 1;                              //! 28
    return rec.id + packed{0} + grid[0][0] + plain[0]; //! 94
}
