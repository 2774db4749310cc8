// Global and local declarations with their initialisers.

new counting[3] = [1, 2, ...];
new rising[4] = [1, 9223372036854775807, ...];
new turning[3] = [-9223372036854775807, 9223372036854775807, ...];
new open[] = [1, ...];          //! 41
new text{5} = "abc";
new dup;
new dup;                        //! 21
new toomany[2] = [1, 2, 3];     //! 18
new bad = "string";             //! 6
const Limit = 10;
const { A = 0, B, C = 10, D }
const { E, F }                  //! 91
new public @visible[2];         //! 56

main()
{
    new local[4] = [7, 7, 7, 7];
    new mixed[3] = [1, 2];
    new single = counting[2] + text{0} + Limit + A + B + C + D + E + F;
    new again, again;           //! 21 203
    mixed[0] = single + again + @visible[0] + rising[3] + turning[2];
    return local[1] + mixed[1] + open[0] + toomany[0] + bad + dup;
}
